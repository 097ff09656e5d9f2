// The harvester reads with a model file named on its command line instead of
// the compiled-in one: these definitions stand in for the engine's own, so
// the harvest depends on the renderings' model alone and not on whichever
// model the build embeds (the committed model is itself made from the
// harvest). Linked into the harvester only.
#include "model_from_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "glyphcore_latin/engine/model_file.h"
#include "glyphcore_latin/engine/state.h"

namespace latin_model {
namespace {

std::vector<uint8_t>& Loaded() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool LoadReadingModel(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    Loaded().assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return glyphcore::ModelProjection(glyphcore::BuiltinLatinModel()) != nullptr;
}

}  // namespace latin_model

namespace glyphcore {

LatinModelFile BuiltinLatinModel() {
    const std::vector<uint8_t>& b = latin_model::Loaded();
    return LatinModelFile{b.data(), b.size()};
}

const int16_t* ModelProjection(const LatinModelFile& f) {
    if (f.size < kLatinModelHeaderBytes || std::memcmp(f.data, kLatinModelMagic, 8) != 0)
        return nullptr;
    const uint32_t offset = latin_model::ReadU32(f.data + 8);
    if (offset % 2 != 0 || offset > f.size || f.size - offset < kLatinProjectionBytes)
        return nullptr;
    return reinterpret_cast<const int16_t*>(f.data + offset);
}

const uint8_t* ModelDbBlob(const LatinModelFile& f, int code, size_t* size) {
    *size = 0;
    if (f.size < kLatinModelHeaderBytes || std::memcmp(f.data, kLatinModelMagic, 8) != 0)
        return nullptr;
    const uint32_t entries = latin_model::ReadU32(f.data + 12);
    if (entries > (f.size - kLatinModelHeaderBytes) / 12) return nullptr;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = f.data + kLatinModelHeaderBytes + 12 * i;
        if (static_cast<int>(latin_model::ReadU32(e)) != code) continue;
        const uint32_t offset = latin_model::ReadU32(e + 4), bytes = latin_model::ReadU32(e + 8);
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
