// The compiled-in Latin model file (embedded with the assembler's .incbin) and
// the lookup of its parts.
//
// File layout (little-endian): "KVLATIN1"; uint32 projection offset; uint32
// entry count; per entry {uint32 database code, uint32 offset, uint32 size};
// the 64 x 260 int16 projection; the database blobs. Parts start on 64-byte
// boundaries.
#include <cstring>

#include "embed_file.h"
#include "glyphcore_latin/engine/model_file.h"
#include "glyphcore_latin/engine/state.h"

#ifndef KV_LATIN_MODEL_FILE
#error "KV_LATIN_MODEL_FILE must name the model file to embed"
#endif

KV_EMBED_FILE(kv_latin_model, KV_LATIN_MODEL_FILE);

namespace glyphcore {
namespace {

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

size_t ModelSize() { return static_cast<size_t>(kv_latin_model_end - kv_latin_model_begin); }

}  // namespace

LatinModelFile BuiltinLatinModel() { return LatinModelFile{kv_latin_model_begin, ModelSize()}; }

const int16_t* ModelProjection(const LatinModelFile& f) {
    if (f.size < kLatinModelHeaderBytes || std::memcmp(f.data, kLatinModelMagic, 8) != 0)
        return nullptr;
    const uint32_t offset = ReadU32(f.data + 8);
    if (offset % 2 != 0 || offset > f.size || f.size - offset < kLatinProjectionBytes)
        return nullptr;
    return reinterpret_cast<const int16_t*>(f.data + offset);
}

const uint8_t* ModelDbBlob(const LatinModelFile& f, int code, size_t* size) {
    *size = 0;
    if (f.size < kLatinModelHeaderBytes || std::memcmp(f.data, kLatinModelMagic, 8) != 0)
        return nullptr;
    const uint32_t entries = ReadU32(f.data + 12);
    if (entries > (f.size - kLatinModelHeaderBytes) / 12) return nullptr;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = f.data + kLatinModelHeaderBytes + 12 * i;
        if (static_cast<int>(ReadU32(e)) != code) continue;
        const uint32_t offset = ReadU32(e + 4), bytes = ReadU32(e + 8);
        if (offset % 4 != 0 || offset > f.size || bytes > f.size - offset) return nullptr;
        *size = bytes;
        return f.data + offset;
    }
    return nullptr;
}

const int16_t* LatinProjection() { return ModelProjection(BuiltinLatinModel()); }

const uint8_t* LatinDbBlob(int code, size_t* size) {
    return ModelDbBlob(BuiltinLatinModel(), code, size);
}

}  // namespace glyphcore
